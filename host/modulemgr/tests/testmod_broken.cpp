// A library that needs a symbol nobody defines: loading it with immediate
// binding fails.
extern "C" int tolva_symbol_that_does_not_exist(void);
extern "C" int testmod_broken_call(void) { return tolva_symbol_that_does_not_exist(); }
