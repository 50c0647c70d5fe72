/*
 * Wires the player to this bundle's own extractor, decoder and wave box.
 */
#include "engine/PlayerBundle.h"

CPlayerBundle::CPlayerBundle(const char* pszDevice) : m_waveBox(pszDevice)
{
    m_player.m_pParser = &m_aviExtractor;
    m_player.m_pDecoder = &m_decoder;
    m_player.m_pAudio = &m_waveBox;
}
