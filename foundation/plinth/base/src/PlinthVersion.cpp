namespace Plinth {
const char* PlinthLibraryName() { return "libplinth"; }
}
