// Sanitizer settings built into every fuzz target, so a run started by hand behaves like the scripts':
// the first UBSan report ends the run with a stack trace, and the one known report inside a system
// header is suppressed (see ubsan.supp for why).
extern "C" const char* __ubsan_default_options() {
  return "halt_on_error=1:print_stacktrace=1:suppressions=" VELDRIN_UBSAN_SUPPRESSIONS;
}
