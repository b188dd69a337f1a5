// Keeps the library non-empty while its concepts arrive one by one.
namespace VUDO_util {
extern const char* const g_szVudoUtilName = "vudoutil";
}
