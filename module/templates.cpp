// The one class this module serves.
#include "filter/mpeg_audio_parser.h"
#include "module/class_id.h"
#include "module/setup_data.h"

CFactoryTemplate g_Templates[] = {
    {L"Zarvent", &CLSID_Zarvent, CMpegAudioParser::CreateInstance, nullptr, &g_FilterSetup},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
