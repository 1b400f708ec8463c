#pragma once

// The early reads themselves: a fresh rescue's source read from its start,
// cluster by cluster as the first pass would, by the executable's main
// thread while the program loads and prepares on another. Needs the C
// library alone (POSIX threads, no C++ library), for copravo-cli's executable.

#include "EarlyReads.h"

#include <pthread.h>

namespace copravo::cli {

class SourcePrefetch final : public EarlyReads {
public:
    // The first pass's request, and how much is read before the job takes
    // over at the latest: the program loads in a few milliseconds.
    static constexpr std::int64_t Cluster = 65536;
    static constexpr std::int64_t Limit = 2 << 20;
    // Reads kept at most: short counts make several of one cluster.
    static constexpr int MaxReads = 4096;

    SourcePrefetch();
    SourcePrefetch(const SourcePrefetch&) = delete;
    SourcePrefetch& operator=(const SourcePrefetch&) = delete;
    ~SourcePrefetch();

    // Opens the source when the rescue starts afresh and can save its map:
    // no map and no destination yet, both folders writable, a source that is
    // a file or a block device with content. False when nothing is to be read.
    bool open(const EarlyRescue& rescue);
    // Reads until the job takes the reads over, stop() is called, a read
    // fails or ends the file, or the limit is reached.
    void read();

    bool madeFrom(std::uint64_t device, std::uint64_t inode) const override;
    bool take(std::int64_t offset, std::int64_t size, char* buffer, std::int64_t& value, int& error) override;
    void stop() override;

private:
    struct Read {
        std::int64_t offset;
        std::int64_t size;
        std::int64_t value; // bytes delivered
        int error;
        std::int64_t data; // where its bytes are in m_data
    };

    int m_fd = -1;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    std::int64_t m_length = 0;
    char* m_data = nullptr; // pages touched only as far as read
    Read* m_reads = nullptr;

    pthread_mutex_t m_mutex;
    pthread_cond_t m_changed;
    int m_count = 0;      // reads made
    int m_next = 0;       // the next read to hand over
    bool m_taken = false; // the job reads: no new read is started
    bool m_done = true;   // no more reads are made
    bool m_over = false;  // nothing more is handed over
};

} // namespace copravo::cli
