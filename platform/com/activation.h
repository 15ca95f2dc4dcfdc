// Class activation: CoCreateInstance and CoGetClassObject find an in-process server through
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 (its default value is the library's path), load
// it once and ask its DllGetClassObject for the class object. Libraries stay loaded until
// CoFreeUnusedLibraries finds that their DllCanUnloadNow lets them go. Every call is safe from any
// thread; a server's exports are called on the thread that made the call.
#pragma once

#include <string>

#include "platform/com/class_factory.h"
#include "platform/com/hresult.h"

// Execution contexts a caller accepts; only in-process servers are served here.
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

// Concurrency models of CoInitializeEx; a thread's model is not enforced here.
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// The class has no usable registration (no key, no path, or not a string).
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHresult(0x80040154u);
// The registry could not be read (unavailable or failing).
inline constexpr HRESULT REGDB_E_READREGDB = MakeHresult(0x80040150u);
// The registered library could not be loaded.
inline constexpr HRESULT CO_E_DLLNOTFOUND = MakeHresult(0x8007007Eu);
// The registered library does not export DllGetClassObject.
inline constexpr HRESULT CO_E_ERRORINDLL = MakeHresult(0x800401F9u);
// An aggregating outer object was offered to a class that cannot be aggregated.
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHresult(0x80040110u);
// The server does not implement the class asked for.
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHresult(0x80040111u);

// The exports of an in-process server, looked up by these names.
using DllGetClassObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);
using DllCanUnloadNowFunction = HRESULT (*)();

// Counts the calling thread's initialisations: S_OK for the first, S_FALSE for each further one;
// `reserved` must be null (E_INVALIDARG). Activation does not require them.
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD concurrencyModel);
// Undoes one initialisation of the calling thread; nothing when there is none.
void CoUninitialize();

// Remote activation is not served: a non-null server description is E_INVALIDARG.
struct COSERVERINFO;

// The class object of `clsid` answering `iid`. REGDB_E_CLASSNOTREG when the class is not
// registered for an in-process server (or `context` does not accept one), REGDB_E_READREGDB when
// the registry cannot be read, CO_E_DLLNOTFOUND when the library does not load, CO_E_ERRORINDLL
// when it exports no DllGetClassObject; otherwise what DllGetClassObject answers. `*object` is
// null after a failure; CoActivationError says why.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, COSERVERINFO* server, REFIID iid, void** object);
// A new object of `clsid` answering `iid`, made by the class object's IClassFactory; `outer` is
// the aggregating object, if any. Failures as CoGetClassObject, then as CreateInstance.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);
// Unloads every library activation loaded whose DllCanUnloadNow answers S_OK and that is not
// being asked for a class object at the moment. A library without DllCanUnloadNow stays.
void CoFreeUnusedLibraries();

// Why the calling thread's last activation failed: the registration, the loader's message when a
// library did not load, or the result a server answered ("" after a success).
std::string CoActivationError();
