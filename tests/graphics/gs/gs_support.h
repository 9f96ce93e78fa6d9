#pragma once
// What several graphics-system tests share.

#include "tests/RaisedCode.h"
