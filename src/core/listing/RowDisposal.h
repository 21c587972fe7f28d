#pragma once

#include "core/listing/FileRec.h"

#include <atomic>
#include <memory>
#include <vector>

namespace zelk {

class TaskRunner;

// Rows the list is done with, freed on a worker. A million rows take tens
// of milliseconds to free, and freeing them while a listing builds its
// records makes both wait on the allocator's locks: so nothing is freed
// while a listing runs, and a worker that is freeing when one starts stops
// after its slice and hands back the rest, to go on once the listing is in.
class RowDisposal
{
public:
    explicit RowDisposal(TaskRunner *runner);
    ~RowDisposal();
    RowDisposal(const RowDisposal &) = delete;
    RowDisposal &operator=(const RowDisposal &) = delete;

    void dispose(TFileList rows);
    // A listing began or ended.
    void pause();
    void resume();
    bool isPaused() const { return m_paused; }

    // Rows handed over and not freed yet, the worker's included.
    size_t pendingRows() const;
    bool isFreeing() const { return m_running; }

    // Rows a worker frees before it looks whether to stop.
    static constexpr size_t kSliceRows = 4096;

private:
    struct Work
    {
        RowDisposal *owner = nullptr; // null once it is gone
        std::vector<TFileList> lists;
        std::atomic_bool stop{false};
        std::atomic<size_t> left{0};
    };
    void startFreeing();

    TaskRunner *m_runner;
    std::vector<TFileList> m_waiting;
    std::shared_ptr<Work> m_work; // the worker's, while it runs
    bool m_running = false;
    bool m_paused = false;
};

} // namespace zelk
