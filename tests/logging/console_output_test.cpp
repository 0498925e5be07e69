/*
 * Sends log events through a console output attached to the logging system and reads back what it
 * wrote to a temporary stream. The tests look at the line layout, the filter, the colour codes and
 * the NO_COLOR setting.
 */
#include "logging/console_output.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "logging/logger.h"

namespace korvane::logging {
namespace {

std::string run_console(bool colour, ConsoleFilter filter) {
  std::FILE* stream = std::tmpfile();
  auto output = std::make_shared<ConsoleOutput>(stream, filter, colour);
  add_output(output);
  auto& log = logger_for("korvane_dps_meter_lib::capture::packet_accumulator");
  log.debug("quiet");
  log.error("PacketAccumulator buffer exceeded limit, resetting");
  // The output writes to this stream, so it is detached before the stream is read and closed.
  remove_output(output);
  std::string text(4096, '\0');
  std::rewind(stream);
  // Shrinks the buffer to the bytes actually read; otherwise the text would end in zero bytes and
  // the exact comparison would fail.
  text.resize(std::fread(text.data(), 1, text.size(), stream));
  std::fclose(stream);
  return text;
}

TEST(ConsoleOutput, WritesAdmittedEventsWithTarget) {
  std::string text = run_console(false, ConsoleFilter{});
  EXPECT_EQ(text.find("quiet"), std::string::npos);
  // The first 12 characters are the clock, HH:MM:SS.mmm, which differs from run to run.
  EXPECT_EQ(text.substr(12),
            " ERROR korvane_dps_meter_lib::capture::packet_accumulator: "
            "PacketAccumulator buffer exceeded limit, resetting\n");
}

TEST(ConsoleOutput, ColourCodesOnlyWhenColourIsOn) {
  EXPECT_NE(run_console(true, ConsoleFilter{}).find("\x1b["), std::string::npos);
  EXPECT_EQ(run_console(false, ConsoleFilter{}).find("\x1b["), std::string::npos);
  EXPECT_NE(run_console(false, *ConsoleFilter::parse("debug")).find("quiet"), std::string::npos);
}

TEST(ConsoleOutput, NoColorEnvironment) {
  struct Case {
    const char* value;  // nullptr: unset
    bool colour;
  };
  const char* saved = std::getenv("NO_COLOR");
  // setenv and unsetenv may invalidate the pointer from getenv, so the value is copied. From here
  // on the pointer serves merely to tell whether the variable was set.
  std::string saved_value = saved ? saved : "";
  // An empty value counts as unset and leaves colour on.
  for (Case c : {Case{nullptr, true}, Case{"", true}, Case{"1", false}}) {
    if (c.value)
      setenv("NO_COLOR", c.value, 1);
    else
      unsetenv("NO_COLOR");
    EXPECT_EQ(console_colour_from_env(), c.colour) << (c.value ? c.value : "(unset)");
  }
  if (saved)
    setenv("NO_COLOR", saved_value.c_str(), 1);
  else
    unsetenv("NO_COLOR");
}

}  // namespace
}  // namespace korvane::logging
