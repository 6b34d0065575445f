// The native tool opens files with the native file source.
#include "platform/linux/file_source.h"
#include "tools/file_stream.h"

bool OpenSourceReader(const std::string& path, CComPtr<IUnknown>* pOwner, CComPtr<IAsyncReader>* pReader,
                      std::string* pError) {
  CFileSource* pSource = CFileSource::Open(path, pError);
  if (pSource == nullptr) return false;
  pOwner->Attach(static_cast<IPin*>(pSource));
  return SUCCEEDED(pSource->QueryInterface(IID_IAsyncReader, pReader->PutVoid()));
}
