// veldrin: the client runner. Each subcommand lives in its own file and registers itself here.
#include <csignal>

#include <cstdio>
#include <exception>

#include <CLI/CLI.hpp>

#include "tools/veldrin/ExecCommand.h"
#include "tools/veldrin/RunCommand.h"

static int Main(int argc, char** argv) {
  // A write past a file-size limit (ulimit -f) then fails with EFBIG and takes that write's failure path;
  // the signal's default would end the client mid-write.
  std::signal(SIGXFSZ, SIG_IGN);
  CLI::App app{"Veldrin client"};
  veldrin_tool::AddRunCommand(app);
  veldrin_tool::AddExecCommand(app);
  app.require_subcommand(0, 1);
  try {
    app.parse(argc, argv);
    if (app.get_subcommands().empty()) return veldrin_tool::RunDefault();
  } catch (const CLI::RuntimeError& e) {
    return e.get_exit_code();  // a subcommand's own exit status
  } catch (const CLI::ParseError& e) {
    // --help answers 0; a refused command line is status 2 (CLI11's own codes vary by error kind).
    return app.exit(e) == 0 ? 0 : 2;
  }
  return 0;
}

// What no step above turns into a message of its own ends the tool with status 1 and its text, never
// with std::terminate.
int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "veldrin: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "veldrin: an unexpected error\n");
  }
  return 1;
}
