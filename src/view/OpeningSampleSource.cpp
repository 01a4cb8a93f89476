#include "view/OpeningSampleSource.h"

#include "core/SampleConvert.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

TOpeningSampleSource::TOpeningSampleSource(const QString &StoreName, TStoreKind Kind)
    : m_kind(Kind)
{
    m_fd = ::open(QFile::encodeName(StoreName).constData(), O_RDONLY | O_CLOEXEC);
}

TOpeningSampleSource::~TOpeningSampleSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void TOpeningSampleSource::ReadSamples(int64_t First, int Count, int16_t *Out)
{
    std::fill(Out, Out + std::max(Count, 0), int16_t(0));
    if (m_fd < 0 || Count <= 0 || First < 0)
        return;
    constexpr int64_t HeaderBytes = 44;
    const int size = m_kind.bytes();
    std::vector<char> bytes(size_t(Count) * size_t(size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(m_fd, bytes.data() + done, bytes.size() - done,
                                    off_t(HeaderBytes + First * size + int64_t(done)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += size_t(got);
    }
    const size_t whole = done / size_t(size);
    if (m_kind.isFloat())
        SampleConvert::nearest16(reinterpret_cast<const float *>(bytes.data()), Out, whole);
    else
        std::copy_n(reinterpret_cast<const int16_t *>(bytes.data()), whole, Out);
}
