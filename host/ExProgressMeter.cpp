/*
 * Turns task and step calls into text lines, each starting with the prefix, and hands them to a
 * replaceable output. setStepCount sets the total and restarts the counting that stepDone carries
 * on, so it belongs before the first step. Silence stops the lines but not the counting.
 */
#include "host/ExProgressMeter.h"

#include <unistd.h>

namespace
{

// Standard output carries the program's own results; progress goes apart.
void writeToStandardError(const std::string& text)
{
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0)
  {
    // A write may take only part of the text, so the rest is sent again; on an error the remainder
    // is dropped quietly.
    ssize_t written = ::write(STDERR_FILENO, data, left);
    if (written <= 0)
      return;
    data += written;
    left -= static_cast<size_t>(written);
  }
}

} // namespace

ExProgressMeter::ExProgressMeter() : m_output(writeToStandardError) {}

ExProgressMeter::~ExProgressMeter() = default;

void ExProgressMeter::setOutput(Output output)
{
  m_output = output ? std::move(output) : Output(writeToStandardError);
}

void ExProgressMeter::writeLine(const QeString& line)
{
  if (m_output)
    m_output(line.toUtf8());
}

void ExProgressMeter::beginTask(const QeString& displayText)
{
  if (m_silent)
    return;
  QeString line;
  line.format(u"%ls------- Started %ls\n", m_prefix.c_str(), displayText.c_str());
  writeLine(line);
}

void ExProgressMeter::endTask()
{
  if (m_silent)
    return;
  QeString line;
  line.format(u"%ls------- Stopped\n", m_prefix.c_str());
  writeLine(line);
}

void ExProgressMeter::setStepCount(int32_t count)
{
  // The counters restart even when silent, so percentages are right if output is switched on
  // midway.
  m_stepCount = count;
  m_stepsDone = 0;
  m_stepsAtLastLine = 0;
  if (m_silent)
    return;
  QeString line;
  line.format(u"%lsMeter Limit: %d\n", m_prefix.c_str(), count);
  writeLine(line);
}

void ExProgressMeter::stepDone()
{
  ++m_stepsDone;
  if (m_silent)
    return;
  // A count of 0 gives NaN, which never passes the threshold.
  const double count = static_cast<double>(m_stepCount);
  const double p = static_cast<double>(m_stepsDone) / count * 100.0;
  const double q = static_cast<double>(m_stepsAtLastLine) / count * 100.0;
  // Progress is measured from the last printed line, not the last step. With 200 steps of 0.5
  // percent each, the first gives 0.5 and stays quiet, the second gives 1.0 and prints.
  if (p - q > 0.7)
  {
    QeString line;
    line.format(u"%lsProgress: %2.2lf%%\n", m_prefix.c_str(), p);
    writeLine(line);
    m_stepsAtLastLine = m_stepsDone;
  }
}
