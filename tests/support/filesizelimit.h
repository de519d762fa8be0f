// A full disk without root: while the object lives, this process may write
// files only up to LIMIT bytes (RLIMIT_FSIZE, as `ulimit -f` sets it), and a
// write beyond fails with EFBIG instead of raising SIGXFSZ, which is ignored.
// To a program that writes, that is what a disk that filled up looks like:
// the write stops part-way, and whatever was flushed before stays.
#pragma once

#include <csignal>
#include <sys/resource.h>

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_before) == 0;
        struct rlimit lowered = m_before;
        lowered.rlim_cur = bytes;
        m_ok = m_ok && ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool ok() const { return m_ok; }

private:
    struct rlimit m_before
    {};
    void (*m_handler)(int) = SIG_DFL;
    bool m_ok = false;
};
