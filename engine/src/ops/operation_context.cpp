#include "ops/operation_context.h"

#include "ops/callback_slots.h"
#include "util/error.h"

namespace tessaly {

OperationContext::OperationContext(std::string fileName)
    : _fileName(std::move(fileName)), _generation(CallbackSlots::generation()), _thread(std::this_thread::get_id()) {}

bool OperationContext::cancelled() const {
    return CallbackSlots::generation() != _generation;
}

void OperationContext::checkCancelled() const {
    if (cancelled())
        throw Error(ErrorCode::Cancelled, "Cancelled");
}

void OperationContext::setTotal(uint64_t total) {
    if (_totalFixed)
        return;
    _total = total;
    _totalFixed = true;
}

void OperationContext::progress(uint64_t done, uint64_t total) {
    if (std::this_thread::get_id() != _thread)
        return;
    if (!_totalFixed)
        setTotal(total);
    // A task counting against another total is scaled onto the fixed one.
    if (total != _total && total != 0)
        done = static_cast<uint64_t>(static_cast<long double>(done) * _total / total);
    if (done > _total)
        done = _total;
    if (done < _done)
        return;
    _done = done;
    // Reports are cheap for the engine but not for every host: send about one per thousandth of the work.
    const uint64_t step = _total / 1000;
    if (_sent == UINT64_MAX || (done != _sent && (done == _total || done >= _sent + step)))
        _send(done);
}

void OperationContext::complete() {
    if (std::this_thread::get_id() != _thread)
        return;
    _done = _total;
    // Nothing to count (an empty image): no report rather than 0 of 0.
    if (_total > 0 && _sent != _total)
        _send(_total);
}

void OperationContext::_send(uint64_t done) {
    _sent = done;
    CallbackSlots::progress(done, _total);
}

void OperationContext::log(int level, std::string_view message) {
    try {
        CallbackSlots::log(level, _fileName + ": " + std::string(message));
    } catch (...) {
        // Called from engine threads too: a message that cannot be built is dropped.
    }
}

} // namespace tessaly
