#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/ExServices.h"
#include "kernel/QeError.h"

// The program's one services object, up for the whole test run.
ExServices& testServices();

// A fresh folder below the system's temporary folder, removed at the end.
class TempFolder
{
public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& path() const { return m_path; }
  std::string file(const std::string& name) const { return (m_path / name).string(); }
  std::string write(const std::string& name, const std::string& bytes) const;

private:
  std::filesystem::path m_path;
};

// Runs the call and answers the result code it raised (0 when none).
template <class F>
int raisedCode(F&& call)
{
  try
  {
    call();
  }
  catch (const QeError& error)
  {
    return error.resultCode();
  }
  return 0;
}
