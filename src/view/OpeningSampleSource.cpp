/*
 * Opens the store file read-only through its own descriptor and lets a TStoreSampleSource read
 * samples from it; the descriptor is closed on destruction.
 */
#include "view/OpeningSampleSource.h"

#include "core/SampleConvert.h"

#include <QFile>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::optional<TStoreFrames> framesOf(int Fd, TStoreKind Kind, int Channels)
{
    if (Fd < 0)
        return std::nullopt;
    return TStoreFrames(Fd, Kind, Channels);
}

} // namespace

TOpeningSampleSource::TOpeningSampleSource(const QString &StoreName, TStoreKind Kind,
                                           int Channels)
    : m_fd(::open(QFile::encodeName(StoreName).constData(), O_RDONLY | O_CLOEXEC)),
      m_samples(framesOf(m_fd, Kind, Channels))
{
}

TOpeningSampleSource::~TOpeningSampleSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void TOpeningSampleSource::ReadSamples(int64_t First, int Count, int16_t *Out)
{
    m_samples.ReadSamples(First, Count, Out);
}
