// The player with the parts it plays through, wired as the viewer wires them: the recording
// reader, the decoder and a wave box. For the command-line tool, the benchmarks and the tests;
// the main window keeps the same parts as members of its own.
#pragma once

#include "engine/Decoder.h"
#include "engine/ESVMediaPlayer.h"
#include "engine/WaveBox.h"
#include "media/AVIExtractor.h"

class CPlayerBundle {
public:
    // pszDevice: the ALSA PCM the sound goes to; null plays nothing and only keeps time. To drop
    // the sound altogether, set m_player.m_pAudio to null before Start.
    explicit CPlayerBundle(const char* pszDevice = "default");
    CPlayerBundle(const CPlayerBundle&) = delete;
    CPlayerBundle& operator=(const CPlayerBundle&) = delete;

    CAVIExtractor m_aviExtractor;
    CDecoder m_decoder;
    CWaveBox m_waveBox;
    CESVMediaPlayer m_player; // last: stopped and gone before the parts it uses
};
