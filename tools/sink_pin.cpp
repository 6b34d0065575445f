/*
 * Implements a sink's input pin that agrees to whatever media type is offered, refuses to start a
 * connection itself, and reports the connected format.
 */
#include "tools/sink_pin.h"

CSinkPin::CSinkPin() : CBaseInputPin(L"Sink", nullptr, &m_ConnectionLock, nullptr, L"Sink") {}

CSinkPin::~CSinkPin() = default;

std::vector<BYTE> CSinkPin::ConnectionFormat() const {
  CAutoLock lock(&m_ConnectionLock);
  const CMediaType& mt = CurrentMediaType();
  // Returns a copy made under the lock, so the caller's bytes outlast a later disconnect.
  if (!IsConnected() || mt.pbFormat == nullptr) return {};
  return std::vector<BYTE>(mt.pbFormat, mt.pbFormat + mt.cbFormat);
}

HRESULT CSinkPin::CheckMediaType(const CMediaType*) { return S_OK; }

HRESULT STDMETHODCALLTYPE CSinkPin::Connect(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }
