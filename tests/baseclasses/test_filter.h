// A small filter made from the base classes, with one input and one output
// pin whose hooks record every call in the filter's journal ("in.CheckConnect",
// "out.Active", ...) and answer as the test scripts them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "baseclasses/base_classes.h"

extern const CLSID CLSID_BaseClassesTestFilter;

// How one pin's hooks answer.
struct PinScript {
  std::map<std::string, HRESULT> results;  // hook name -> forced answer
  std::vector<GUID> accepted;              // subtypes CheckMediaType takes; empty: all
  HRESULT hrRefuse = S_FALSE;              // CheckMediaType's answer for the others
  std::vector<CMediaType> offered;         // GetMediaType(0, 1, ...)
  HRESULT hrEndOfTypes = VFW_S_NO_MORE_ITEMS;
  std::map<int, HRESULT> typeAnswers;  // GetMediaType answers at these positions
  std::vector<GUID> checked;           // subtypes CheckMediaType was asked about
  ALLOCATOR_PROPERTIES request = {2, 1000, 1, 0};  // DecideBufferSize asks for this
  ALLOCATOR_PROPERTIES lastRequired = {};          // what DecideBufferSize was given
};

class CTestFilter;

class CTestInputPin : public CBasePin {
 public:
  CTestInputPin(CTestFilter* pFilter, CCritSec* pLock, HRESULT* phr);

  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT BreakConnect() override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT Run(REFERENCE_TIME tStart) override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }

  PinScript script;

 private:
  HRESULT Hook(const char* pHook, HRESULT hrDefault);
  CTestFilter* m_pTestFilter;
};

class CTestOutputPin : public CBaseOutputPin {
 public:
  CTestOutputPin(CTestFilter* pFilter, CCritSec* pLock, HRESULT* phr);

  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT BreakConnect() override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pprop) override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT Run(REFERENCE_TIME tStart) override;

  IMemAllocator* Allocator() const { return m_pAllocator.Get(); }

  PinScript script;

 private:
  HRESULT Hook(const char* pHook, HRESULT hrDefault);
  CTestFilter* m_pTestFilter;
};

class CTestFilter : public CBaseFilter {
 public:
  // One reference on the non-delegating side; *pbDestroyed turns true when
  // the object is deleted.
  static CTestFilter* Create(IUnknown* pOuter, bool* pbDestroyed);

  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  const AMOVIESETUP_FILTER* GetSetupData() override { return pSetup; }

  CTestInputPin* In() { return m_pIn; }
  CTestOutputPin* Out() { return m_pOut; }
  IUnknown* Inner() { return NonDelegatingUnknown(); }
  FILTER_STATE State() const { return m_State; }
  REFERENCE_TIME StartTime() const { return m_tStart; }

  std::vector<std::string> calls;  // the journal
  const AMOVIESETUP_FILTER* pSetup = nullptr;
  // GetPin answers NULL for this index, as a filter that cannot make it.
  int nMissingPin = -1;

 private:
  CTestFilter(IUnknown* pOuter, bool* pbDestroyed);
  ~CTestFilter() override;

  CCritSec m_Lock;
  CCritSec m_InputLock;
  CTestInputPin* m_pIn;
  CTestOutputPin* m_pOut;
  bool* m_pbDestroyed;
};

// A media type with these GUIDs and, when given, a format block.
CMediaType MakeType(const GUID& major, const GUID& sub, const GUID& format = GUID_NULL,
                    std::vector<BYTE> block = {});

// Test GUIDs for subtypes and format types.
extern const GUID SUBTYPE_A, SUBTYPE_B, SUBTYPE_C, FORMAT_TEST;
