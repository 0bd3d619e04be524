/*
 * Keeps the table of sound channels, refills their sources and reports finished sounds to the
 * owner's message queue. Init must succeed first: until then Channel() hands out no record, so the
 * channel setters fail. SetChannelSource fills a record, the other setters adjust it, and
 * SndProcess later reads the flags that mixing leaves there. Code that changes a record in use
 * holds a CMixerBusy, because a mixing callback works on the same records. SelectConverter equips
 * a channel's converter with either table-driven kernels or the generic routines.
 */
#include "sound/mixer.h"

#include <algorithm>
#include <cstring>

#include "sound/kernels.h"
#include "srclib/core/memalloc.h"

COSTerminal* g_pTerminal = nullptr;

CSoundMixer::CSoundMixer() = default;

CSoundMixer::~CSoundMixer() { FreeChannels(); }

void CSoundMixer::FreeChannels()
{
    if (!m_pChannels)
        return;
    // SetChannelSource is guarded by m_bInit; detaching must happen whatever
    // state the mixer is in.
    const u32 saved = m_bInit;
    m_bInit = 1;
    // Detaching frees each attached channel's volume table through its record, so it must come
    // before the records themselves are freed.
    for (u16 i = 0; i < m_nChannels; ++i)
        SetChannelSource(i, nullptr, 0);
    m_bInit = saved;
    g_pPtrPool->Free(m_pChannels);
    m_pChannels = nullptr;
    m_nChannels = 0;
}

// 0 leads to 1 and 1 back to 0, so an enumeration sees exactly one device.
u32 CSoundMixer::NextDevice(u32 dwPrev) { return dwPrev == 0 ? 1 : 0; }

ERR CSoundMixer::GetDeviceName(u32 dwId, char* pBuffer, u32 dwSize)
{
    if (dwId != 1 || !pBuffer || dwSize == 0)
        return ERR_UNKNOWN;
    std::strncpy(pBuffer, "Default", dwSize);
    // strncpy writes no terminator when the name fills the buffer: with dwSize 4 the caller gets
    // "Def".
    pBuffer[dwSize - 1] = 0;
    return ERR_NOERR;
}

ERR CSoundMixer::SelectDevice(u32 dwId) { return dwId == 1 ? ERR_NOERR : ERR_UNKNOWN; }

u32 CSoundMixer::HasCapability(u32) { return 0; }

ERR CSoundMixer::Init(SoundFormat fmt, u16 wChannels, u32)
{
    MixerStep(524);
    // Cleared first, so that either failure return below leaves a mixer that refuses channel
    // access.
    m_bInit = 0;
    // The old sources are not told (their owners may have gone), but the
    // converters' tables are ours.
    for (u16 i = 0; i < m_nChannels; ++i)
        g_pPtrPool->Free(m_pChannels[i].conv.pVolTable);
    g_pPtrPool->Free(m_pChannels);
    m_pChannels = nullptr;
    m_nChannels = 0;
    // The old table is already gone here, so a refused format still costs the caller the previous
    // channels.
    if (!IsFormatSupported(fmt))
        return ERR_UNKNOWN;
    m_dwFormat = fmt;
    const u32 bytes = static_cast<u32>(wChannels) * sizeof(SoundChannel);
    // At least one byte is asked for, so a table of 0 channels still gets a block and null can
    // only mean a failed allocation.
    m_pChannels = static_cast<SoundChannel*>(g_pPtrPool->Alloc(std::max<u32>(bytes, 1)));
    if (!m_pChannels)
        return ALLOCFAIL;
    std::memset(m_pChannels, 0, bytes);
    m_nChannels = wChannels;
    m_bInit = 1;
    return ERR_NOERR;
}

void CSoundMixer::SndProcess()
{
    MixerStep(538);
    if (!m_bInit)
        return;
    MixerStep(539);
    g_bInSndProcess = 1;
    MixerStep(540);
    MixerStep(541);
    for (u16 i = 0; i < m_nChannels; ++i) {
        MixerStep(542);
        SoundChannel& ch = m_pChannels[i];
        if (!ch.pSource)
            continue;
        MixerStep(543);
        g_wMixChannel = i;
        MixerStep(544);
        // Fill runs outside the guard, which is taken only afterwards and released at the end of
        // each channel's turn.
        ch.pSource->Fill();
        MixerStep(545);
        // A callback that mixes meanwhile ends channels: it clears their
        // playing bit and sets the ended bits. The test and the clear below
        // are one step under the guard, or an end between them would be lost
        // and the playing bit put back.
        CMixerBusy busy;
        // The mask 0x68 is the bits 0x40, 0x20 and 0x08; one of them set is enough to make the end
        // due.
        if ((ch.dwFlags & SCF_ENDPENDING) == 0)
            continue;
        MixerStep(546);
        // The bits go only once the message is in the queue: a full queue
        // would otherwise lose the end, and whoever waits for it would wait
        // for ever. The next pass tries again.
        TMessage msg;
        // With no queue or a message kind of 0 there is nobody to tell, so the bits are dropped
        // instead of being tried again on each pass.
        if (!BuildNotify(i, SNDMSG_ENDED, &msg)) {
            ch.dwFlags &= ~SCF_ENDPENDING;
        } else {
            MixerStep(580);
            if (m_pQueue->Post(&msg) == ERR_NOERR)
                ch.dwFlags &= ~SCF_ENDPENDING;
        }
        MixerStep(547);
    }
    MixerStep(550);
    g_bInSndProcess = 0;
}

bool CSoundMixer::BuildNotify(u16 wChannel, u32 dwCode, TMessage* pMsg)
{
    MixerStep(555);
    if (!m_pQueue || !m_bInit)
        return false;
    MixerStep(559);
    // The mixer-wide branch sets no dwParam2, so there it stays 0 from this clearing.
    std::memset(pMsg, 0, sizeof(*pMsg));
    if (wChannel < m_nChannels) {
        MixerStep(561);
        const SoundChannel& ch = m_pChannels[wChannel];
        if (ch.wKind == 0)
            return false;
        MixerStep(562);
        pMsg->wKind = ch.wKind;
        pMsg->dwTarget = ch.dwTarget;
        pMsg->dwParam1 = ch.dwParam;
        pMsg->dwParam2 = ch.dwPos;
    } else {
        MixerStep(567);
        if (m_wDefKind == 0)
            return false;
        MixerStep(568);
        pMsg->wKind = m_wDefKind;
        pMsg->dwTarget = m_dwDefTarget;
        pMsg->dwParam1 = m_dwDefParam;
    }
    pMsg->wClass = SNDMSG_CLASS;
    pMsg->dwSender = reinterpret_cast<uintptr_t>(this);
    pMsg->dwCode = dwCode;
    // A number is used up for each message built, even if the queue then refuses it. SndProcess
    // builds a refused message anew, so receivers can see gaps in the sequence.
    pMsg->dwSeq = g_dwSoundNotifySeq++;
    return true;
}

uintptr_t CSoundMixer::PostNotify(u16 wChannel, u32 dwCode, u32 bPost)
{
    TMessage msg;
    {
        // The channel's position moves, and a callback posts its started
        // messages into the same queue.
        CMixerBusy busy;
        // The answer 0 does not tell a caller whether a message was posted or there was nothing to
        // send.
        if (!BuildNotify(wChannel, dwCode, &msg))
            return 0;
        if (bPost) {
            MixerStep(580);
            m_pQueue->Post(&msg);
            return 0;
        }
    }
    MixerStep(578);
    // The guard ended with the block above, so the message's handler runs without holding it.
    return m_pQueue->Process(&msg);
}

ERR CSoundMixer::SetVolume(u16, u16) { return ERR_NOTIMPLEMENTED; }
ERR CSoundMixer::GetVolume(u16*, u16*) { return ERR_NOTIMPLEMENTED; }

SoundChannel* CSoundMixer::Channel(u16 wChannel, bool bSource)
{
    if (!m_bInit || wChannel >= m_nChannels)
        return nullptr;
    SoundChannel* ch = &m_pChannels[wChannel];
    return (bSource && !ch->pSource) ? nullptr : ch;
}

// The 0 answered before Init is also a valid channel number, but SetChannelSource refuses it while
// m_bInit is 0.
u16 CSoundMixer::FindFreeChannel()
{
    MixerStep(606);
    if (!m_bInit)
        return 0;
    for (u16 i = 0; i < m_nChannels; ++i)
        if (!m_pChannels[i].pSource)
            return i;
    return 0xFFFF;
}

ERR CSoundMixer::SetChannelSource(u16 wChannel, CSound* pSource, u32 dwPos)
{
    MixerStep(614);
    SoundChannel* ch = Channel(wChannel, false);
    if (!ch)
        return ERR_UNKNOWN;
    CMixerBusy busy;
    if (ch->pSource) {
        // The source learns where it stopped, so this must precede the memset that wipes dwPos.
        ch->pSource->OnDetach(m_dwFormat, ch->dwPos);
        // Releases the volume table while the record still points to it; the memset alone would
        // leak it.
        SelectConverter(&ch->conv, SF_NONE, SF_NONE, 0, 0);
    }
    // Also clears the flags: the new source starts stopped and unlooped, and an end still pending
    // for the old one is never sent.
    std::memset(ch, 0, sizeof(*ch));
    if (pSource) {
        ch->pSource = pSource;
        ch->dwPos = dwPos;
        ch->dwLength = pSource->GetLength(m_dwFormat);
        ch->dwTarget = m_dwDefTarget;
        ch->wKind = m_wDefKind;
        ch->wLeft = ch->wRight = 4096;
        pSource->Seek(m_dwFormat, dwPos);
    }
    return ERR_NOERR;
}

// Replaces the mixer-wide defaults that SetChannelSource copied in. Call it after attaching, since
// attaching wipes the record.
ERR CSoundMixer::SetChannelTarget(u16 wChannel, u16 wKind, uintptr_t dwTarget, uintptr_t dwParam)
{
    MixerStep(640);
    SoundChannel* ch = Channel(wChannel, false);
    if (!ch)
        return ERR_UNKNOWN;
    CMixerBusy busy;
    ch->wKind = wKind;
    ch->dwTarget = dwTarget;
    ch->dwParam = dwParam;
    return ERR_NOERR;
}

// The position is left alone, so a paused channel goes on from dwPos.
ERR CSoundMixer::PlayChannel(u16 wChannel)
{
    MixerStep(654);
    SoundChannel* ch = Channel(wChannel, true);
    if (!ch)
        return ERR_UNKNOWN;
    // Each flag change is a read and a write of the word a callback's mix
    // also changes, so it is made under the guard.
    CMixerBusy busy;
    ch->dwFlags |= SCF_PLAYING;
    return ERR_NOERR;
}

ERR CSoundMixer::StopChannel(u16 wChannel)
{
    MixerStep(664);
    SoundChannel* ch = Channel(wChannel, false);
    if (!ch)
        return ERR_UNKNOWN;
    CMixerBusy busy;
    // Only the playing bit goes: an end that is already pending is still posted by the next
    // SndProcess.
    ch->dwFlags &= ~SCF_PLAYING;
    return ERR_NOERR;
}

ERR CSoundMixer::SetChannelLoop(u16 wChannel, u32 bOn)
{
    MixerStep(673);
    SoundChannel* ch = Channel(wChannel, true);
    if (!ch)
        return ERR_UNKNOWN;
    CMixerBusy busy;
    if (bOn)
        ch->dwFlags |= SCF_LOOP;
    else
        ch->dwFlags &= ~SCF_LOOP;
    return ERR_NOERR;
}

// Only stores the volumes. They reach the volume table when SelectConverter is next called with
// them.
ERR CSoundMixer::SetChannelVolume(u16 wChannel, u16 wLeft, u16 wRight)
{
    MixerStep(683);
    SoundChannel* ch = Channel(wChannel, true);
    if (!ch)
        return ERR_UNKNOWN;
    CMixerBusy busy;
    ch->wLeft = std::min(wLeft, SND_MAX_VOLUME);
    ch->wRight = std::min(wRight, SND_MAX_VOLUME);
    return ERR_NOERR;
}

// Without both a kernel and a table the three wrappers write nothing, which is why SelectConverter
// installs the generic routines when the table is missing.
void CSoundMixer::ConvertAdd(void* pDst, const void* pSrc, u32 dwFrames, u32 dwSrcFrames, SoundConverter* pConv)
{
    MixerStep(702);
    if (pConv->pfnKernel[SCM_ADD] && pConv->pVolTable)
        pConv->pfnKernel[SCM_ADD](pDst, pSrc, pConv->pVolTable, dwFrames, dwSrcFrames);
}

void CSoundMixer::ConvertSet(void* pDst, const void* pSrc, u32 dwFrames, u32 dwSrcFrames, SoundConverter* pConv)
{
    MixerStep(708);
    if (pConv->pfnKernel[SCM_SET] && pConv->pVolTable)
        pConv->pfnKernel[SCM_SET](pDst, pSrc, pConv->pVolTable, dwFrames, dwSrcFrames);
}

void CSoundMixer::ConvertOut(void* pDst, const void* pSrc, u32 dwFrames, u32 dwSrcFrames, SoundConverter* pConv)
{
    MixerStep(714);
    if (pConv->pfnKernel[SCM_OUT] && pConv->pVolTable)
        pConv->pfnKernel[SCM_OUT](pDst, pSrc, pConv->pVolTable, dwFrames, dwSrcFrames);
}

namespace {

// Leaves pfnKernel as it is, so a pair that only lacks its table can still be told from one that
// has no kernels.
void UseGeneric(SoundConverter* c)
{
    c->pfnConvert[SCM_ADD] = GenericAdd;
    c->pfnConvert[SCM_SET] = GenericSet;
    c->pfnConvert[SCM_OUT] = GenericOut;
}

void UseKernels(SoundConverter* c)
{
    c->pfnConvert[SCM_ADD] = CSoundMixer::ConvertAdd;
    c->pfnConvert[SCM_SET] = CSoundMixer::ConvertSet;
    c->pfnConvert[SCM_OUT] = CSoundMixer::ConvertOut;
}

}  // namespace

ERR CSoundMixer::SelectConverter(SoundConverter* pConv, SoundFormat dst, SoundFormat src, u16 wLeft, u16 wRight)
{
    MixerStep(726);
    // Compared before the stored volumes are overwritten below; a format change forces a rebuild
    // as well.
    bool changed = wLeft != pConv->wLeft || wRight != pConv->wRight;
    if (dst != pConv->dwDstFormat || src != pConv->dwSrcFormat) {
        MixerStep(730);
        // The table's size depends on the formats, so it cannot outlive them. A mere volume change
        // keeps the block and refills it.
        g_pPtrPool->Free(pConv->pVolTable);
        pConv->pVolTable = nullptr;
        changed = true;
        if (dst == SF_NONE || src == SF_NONE) {
            pConv->dwDstFormat = pConv->dwSrcFormat = SF_NONE;
            for (u32 m = 0; m < 3; ++m) {
                pConv->pfnConvert[m] = nullptr;
                pConv->pfnKernel[m] = nullptr;
            }
            return ERR_NOERR;
        }
        MixerStep(751);
        pConv->dwDstFormat = dst;
        pConv->dwSrcFormat = src;
        UseKernels(pConv);
        if (!SelectKernels(dst, src, &pConv->pfnKernel[SCM_ADD], &pConv->pfnKernel[SCM_SET], &pConv->pfnKernel[SCM_OUT])) {
            MixerStep(754);
            UseGeneric(pConv);
            // The generic routines read the volumes from the converter, so there is no table to
            // build.
            changed = false;
        }
    }
    // Stored before the early return, because the generic routines need the new volumes too.
    pConv->wLeft = wLeft;
    pConv->wRight = wRight;
    // A pair without kernels leaves here even when its volume changed, as its add kernel is null.
    if (!changed || !pConv->pfnKernel[SCM_ADD])
        return ERR_NOERR;

    const bool stereo = (dst & SF_STEREO) != 0;
    const bool src16 = (src & SF_16BIT) != 0;
    const u32 sides = stereo ? 2 : 1;
    // A 16-bit source into stereo takes 2 × 4096 × 2 = 16384 bytes, an 8-bit source into mono 256.
    const u32 bytes = sides * (src16 ? VOLTABLE16_ENTRIES * 2 : VOLTABLE8_ENTRIES);
    if (!pConv->pVolTable) {
        MixerStep(756);
        pConv->pVolTable = g_pPtrPool->Alloc(bytes);
    }
    if (!pConv->pVolTable) {
        // Without a table the generic converters still play the channel,
        // multiplying by the volumes themselves; a later volume change tries
        // the table again.
        UseGeneric(pConv);
        return ERR_NOERR;
    }
    // Puts the kernels back after an earlier failed allocation had switched this converter to the
    // generic routines.
    UseKernels(pConv);
    MixerStep(760);
    // The mono mix is the average of the two volumes as signed numbers.
    const u16 mono = static_cast<u16>((static_cast<i16>(wLeft) + static_cast<i16>(wRight)) / 2);
    // Volumes of 4096 and 2048 give a mono destination 3072. The second entry is read only for
    // stereo.
    const u16 vols[2] = {stereo ? wLeft : mono, wRight};
    for (u32 s = 0; s < sides; ++s) {
        if (src16) {
            MixerStep(772);
            // The offset counts 16-bit entries, not bytes: the right table starts at entry 4096,
            // which is byte 8192.
            BuildVolumeTable16(static_cast<i16*>(pConv->pVolTable) + s * VOLTABLE16_ENTRIES, vols[s]);
        } else {
            MixerStep(775);
            BuildVolumeTable8(static_cast<u8*>(pConv->pVolTable) + s * VOLTABLE8_ENTRIES, vols[s]);
        }
    }
    return ERR_NOERR;
}
