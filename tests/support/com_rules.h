// COM's rules for QueryInterface and reference counts, checked on each
// object a filter module hands out, the same way natively and under Wine:
// every interface answers IUnknown with one identity; a query is
// reflexive, symmetric and transitive (every interface of an object
// answers the same set of interfaces); a refused interface leaves NULL;
// every reference a query adds goes where the object counts (a pin and its
// seeking interface count on the filter); and counts balance.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "baseclasses/com_ptr.h"

struct ComObject {
  std::string name;
  CComPtr<IUnknown> pObject;          // any interface of it
  std::vector<const IID*> answered;  // besides IID_IUnknown
  std::vector<const IID*> refused;   // a sample of what it must refuse
  CComPtr<IUnknown> pCountsOn;        // whose count its references move; empty: its own
  CComPtr<IUnknown> pSameObjectAs;    // the object it was reached from, when it is that object
};

// What broke, one line each; empty when every rule holds. Interfaces are
// numbered as listed in answered, from 1; 0 is IUnknown.
std::string CheckComRules(const ComObject& object);

// The objects of the filter module reached from its class factory as a host
// reaches them: the factory, a filter, both pins, the output pin's
// IMediaSeeking, the pin enumerator and the media type enumerators of both
// pins, and a clone of each enumerator. *pProblem says what could not be had.
std::vector<ComObject> CollectModuleObjects(IClassFactory* pFactory, std::string* pProblem);

// The rules on every object CollectModuleObjects reaches from factory (whose
// reference the check takes over), with the module's DllCanUnloadNow
// answering S_FALSE while they are held and S_OK once they are released.
// What broke, one line each; empty when all holds.
std::string CheckModuleObjects(CComPtr<IClassFactory> factory,
                               const std::function<HRESULT()>& canUnloadNow);
