// The module's exports, served by the base classes from g_Templates.
#include "baseclasses/class_factory.h"
#include "baseclasses/module_export.h"

MODULE_EXPORT_API DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return BaseDllGetClassObject(rclsid, riid, ppv);
}

MODULE_EXPORT_API DllCanUnloadNow() { return BaseDllCanUnloadNow(); }

// TRUE registers the class in g_Templates and, through the setup data its entry points to, the
// filter's merit and pins with the filter mapper; FALSE below removes both again.
MODULE_EXPORT_API DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

MODULE_EXPORT_API DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }

MODULE_ENTRY_POINT DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
  return BaseDllEntryPoint(hInstance, dwReason);
}
