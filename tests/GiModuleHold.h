#pragma once
// The graphics module held for as long as the holder lives: the vectorizers
// make the nodes of their conveyor through its classes.

#include "graphics/gi/QeGiModule.h"

struct GiModuleHold {
  GiModuleHold() { qegiObtainModule(); }
  ~GiModuleHold() { qegiReleaseModule(); }
  GiModuleHold(const GiModuleHold&) = delete;
  GiModuleHold& operator=(const GiModuleHold&) = delete;
};
