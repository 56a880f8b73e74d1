/*
 * Keeps the count of started threads inside the returned callable, so each call to factoryAllowing
 * sets up a limit of its own. Past it, the callable throws the std::system_error that std::thread
 * itself throws.
 */
#include "thread_limit.h"

#include <system_error>
#include <thread>

namespace tessaly::fixture {

OrderedPipeline::ThreadFactory factoryAllowing(unsigned allowed) {
    return [allowed, started = 0u](std::function<void()> body) mutable {
        if (started == allowed)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread limit");
        ++started;
        return std::thread(std::move(body));
    };
}

} // namespace tessaly::fixture
