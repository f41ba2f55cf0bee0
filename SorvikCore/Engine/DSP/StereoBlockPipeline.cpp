/*
 * Runs a stream of audio blocks through a chain of steps, with threads for the producer and the
 * steps, while the calling thread consumes. A fixed set of blocks goes round: from the free queue
 * to the producer, from step to step, to the consumer and back. The end of the stream travels down
 * the chain as a closed queue carrying the block count. A failure sets one shared flag and wakes
 * the waiting threads, and is thrown again to the caller once they have been joined.
 */
#include "SorvikCore/Engine/DSP/StereoBlockPipeline.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using Block = StereoBlockPipeline::Block;

// Thrown inside a waiting thread once the run has failed elsewhere.
struct RunAborted {};

// Blocks handed from one thread to the next. An ordered reader takes them by index; the workers
// of a step without state take any. Closed with the index one past the stream's last block.
class BlockQueue {
public:
    explicit BlockQueue(const std::atomic<bool>& aborted) : aborted_(aborted) {}

    // Only the pointer changes hands. The lock also makes what this thread wrote into the block
    // visible to the thread that takes it.
    void push(Block* block) {
        {
            std::lock_guard lock(mutex_);
            blocks_.push_back(block);
        }
        changed_.notify_all();
    }

    void close(std::size_t endIndex) {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            endIndex_ = endIndex;
        }
        changed_.notify_all();
    }

    // The block of `index`, or none once the stream ended before it.
    Block* popNext(std::size_t index) {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (aborted_.load()) throw RunAborted{};
            // Workers of the step before may finish out of order: with 5 and 3 queued and 4
            // wanted, the reader waits.
            const auto found = std::find_if(blocks_.begin(), blocks_.end(),
                                            [index](const Block* block) { return block->index == index; });
            if (found != blocks_.end()) {
                Block* block = *found;
                blocks_.erase(found);
                return block;
            }
            if (closed_ && index >= endIndex_) return nullptr;
            changed_.wait(lock);
        }
    }

    // Any block, or none once the queue is closed and empty.
    Block* popAny() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (aborted_.load()) throw RunAborted{};
            if (!blocks_.empty()) {
                Block* block = blocks_.front();
                blocks_.erase(blocks_.begin());
                return block;
            }
            // Tested after the queue, so blocks pushed before the closing still come out.
            if (closed_) return nullptr;
            changed_.wait(lock);
        }
    }

    std::size_t endIndex() {
        std::lock_guard lock(mutex_);
        return endIndex_;
    }

    // The flag is set without the mutex. Taking it here lets a thread that has just read the flag
    // as false reach its wait first; otherwise the notice could come too early and the thread
    // would sleep on.
    void wake() {
        { std::lock_guard lock(mutex_); }
        changed_.notify_all();
    }

private:
    const std::atomic<bool>& aborted_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Block*> blocks_;
    bool closed_ = false;
    std::size_t endIndex_ = 0;
};

// One run: the queues between the threads and the first failure.
class Run {
public:
    explicit Run(std::size_t stepCount) {
        for (std::size_t i = 0; i <= stepCount; ++i) queues.push_back(std::make_unique<BlockQueue>(aborted));
    }

    // Runs `body` and turns its failure into the run's.
    template <typename Body>
    void guarded(Body&& body) {
        // An exception leaving a thread would end the process. RunAborted is dropped because the
        // failure behind it is already recorded.
        try {
            body();
        } catch (const RunAborted&) {
        } catch (...) {
            fail(std::current_exception());
        }
    }

    // The first failure is kept. The flag goes up before the wake-ups, so woken threads find it
    // set.
    void fail(std::exception_ptr error) {
        {
            std::lock_guard lock(failureMutex_);
            if (!failure_) failure_ = error;
        }
        aborted.store(true);
        free.wake();
        for (const auto& queue : queues) queue->wake();
    }

    std::exception_ptr failure() {
        std::lock_guard lock(failureMutex_);
        return failure_;
    }

    // Declared ahead of the queues, which hold a reference to it.
    std::atomic<bool> aborted = false;
    BlockQueue free{aborted};
    // queues[i] feeds step i; the last one feeds the consumer.
    std::vector<std::unique_ptr<BlockQueue>> queues;

private:
    std::mutex failureMutex_;
    std::exception_ptr failure_;
};

} // namespace

StereoBlockPipeline::StereoBlockPipeline(std::size_t blockFrames) : blockFrames_(std::max<std::size_t>(blockFrames, 1)) {}

// With more than one thread the step is called for several blocks at once and in any order, so it
// must not rely on state carried between blocks.
void StereoBlockPipeline::add(Step step, std::size_t threads) {
    steps_.push_back({std::move(step), std::max<std::size_t>(threads, 1)});
}

void StereoBlockPipeline::run(const std::function<bool(Block&)>& produce, const std::function<void(Block&)>& consume) {
    // Enough blocks that every thread can hold one while others wait in the queues.
    std::size_t threadCount = 1;
    for (const StepEntry& entry : steps_) threadCount += entry.threads;
    // Steps with 1 and 3 threads make 1 + 1 + 3 = 5 threads and 9 blocks. The vector must keep its
    // size from here on, as the queues hold pointers into it.
    std::vector<Block> blocks(threadCount + 4);
    Run run(steps_.size());
    for (Block& block : blocks) {
        block.left.resize(blockFrames_);
        block.right.resize(blockFrames_);
        block.wide.resize(blockFrames_);
        block.sidechain.resize(blockFrames_);
        block.scratch.resize(blockFrames_);
        run.free.push(&block);
    }

    std::vector<std::jthread> threads;
    // Joins every thread however the run ends, before the blocks go.
    struct Joiner {
        std::vector<std::jthread>& threads;
        ~Joiner() { threads.clear(); }
    } joiner{threads};

    threads.emplace_back([&] {
        run.guarded([&] {
            for (std::size_t index = 0;; ++index) {
                Block* block = run.free.popAny();
                block->index = index;
                block->frameCount = 0;
                if (!produce(*block) || block->frameCount == 0) {
                    run.free.push(block);
                    // The index equals the number of blocks sent: after blocks 0 to 4 it is 5.
                    run.queues.front()->close(index);
                    return;
                }
                // Keeps later steps inside the buffers if the producer states more frames than
                // they hold.
                block->frameCount = std::min(block->frameCount, blockFrames_);
                run.queues.front()->push(block);
            }
        });
    });
    for (std::size_t stepIndex = 0; stepIndex < steps_.size(); ++stepIndex) {
        const StepEntry& entry = steps_[stepIndex];
        BlockQueue& input = *run.queues[stepIndex];
        BlockQueue& output = *run.queues[stepIndex + 1];
        if (entry.threads == 1) {
            threads.emplace_back([&run, &entry, &input, &output] {
                run.guarded([&] {
                    for (std::size_t index = 0;; ++index) {
                        Block* block = input.popNext(index);
                        if (!block) {
                            output.close(index);
                            return;
                        }
                        entry.step(*block);
                        output.push(block);
                    }
                });
            });
            continue;
        }
        // Counts the workers still running; shared, as it must outlive this pass of the loop. With
        // three, fetch_sub returns 3, 2 and 1, and the worker that gets 1 closes the output, after
        // the others have pushed their last blocks.
        auto remaining = std::make_shared<std::atomic<std::size_t>>(entry.threads);
        for (std::size_t worker = 0; worker < entry.threads; ++worker) {
            threads.emplace_back([&run, &entry, &input, &output, remaining] {
                run.guarded([&] {
                    while (Block* block = input.popAny()) {
                        entry.step(*block);
                        output.push(block);
                    }
                    if (remaining->fetch_sub(1) == 1) output.close(input.endIndex());
                });
            });
        }
    }

    run.guarded([&] {
        BlockQueue& last = *run.queues.back();
        for (std::size_t index = 0;; ++index) {
            Block* block = last.popNext(index);
            if (!block) return;
            consume(*block);
            // Lets the producer go on: a slow consumer holds it back once all blocks are in use.
            run.free.push(block);
        }
    });
    // No thread may still use the blocks or the callbacks when the failure reaches the caller.
    threads.clear();
    if (const std::exception_ptr failure = run.failure()) std::rethrow_exception(failure);
}
