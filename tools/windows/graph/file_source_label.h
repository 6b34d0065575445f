// How the runtime's File Source (Async) labels a file, and loading it so that
// the filter takes it. The File Source names the type from the file's
// extension or its first bytes; a file without an extension, or with one it
// does not know, that opens with an ID3v2 tag gets another subtype than
// MEDIASUBTYPE_MPEG1Audio, and the filter refuses any other. Such a file is
// loaded again naming MEDIATYPE_Stream/MEDIASUBTYPE_MPEG1Audio, which
// IFileSourceFilter::Load takes, when the parser's probe of its bytes finds
// an MPEG audio stream: what an application does for files it knows are MP3.
#pragma once

#include <string>

#include <windows.h>
#include <dshow.h>

#include "baseclasses/com_ptr.h"

struct SourceLabel {
  GUID majortype = GUID_NULL;  // what Load(path, NULL) gave
  GUID subtype = GUID_NULL;
  bool bRelabelled = false;    // loaded again naming the filter's type
};

// A File Source (Async) with the file loaded, relabelled as above.
HRESULT LoadFileSource(const std::wstring& path, CComPtr<IBaseFilter>* pSource, SourceLabel* pLabel);

// The label in words for the tools; empty when the File Source gave the
// filter's type itself.
std::string SourceLabelNote(const SourceLabel& label);
