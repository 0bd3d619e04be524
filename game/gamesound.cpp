#include "game/gamesound.h"

#include "script/callscript.h"

CWaveOutDevice* g_pMixer = nullptr;
CWaveRecorder* g_pRecorder = nullptr;
u32 g_dwRecordStart = 0;

void StopRecording()
{
    if (g_pRecorder) {
        g_pRecorder->Stop();
        g_pRecorder->CloseFile();
        delete g_pRecorder;
        g_pRecorder = nullptr;
    }
    if (g_pMixer)
        g_pMixer->Open();
    g_bRecordingVoice = 0;
}
