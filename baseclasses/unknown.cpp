#include "baseclasses/unknown.h"

std::atomic<LONG> CBaseObject::m_cObjects{0};

CBaseObject::CBaseObject(const WCHAR*) { ++m_cObjects; }

CBaseObject::~CBaseObject() { --m_cObjects; }

LONG CBaseObject::ObjectsActive() { return m_cObjects.load(); }
