#pragma once

#include <QObject>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace kestrow {

// Where a failure that reaches a Qt slot is turned into what the user sees. No exception may
// leave a slot: Qt's event loop cannot carry one, and the program would end.
class SlotGuard {
  public:
    using Report = std::function<void(const std::exception&)>;

    explicit SlotGuard(Report report) : report_(std::move(report)) {}

    template <typename Command>
    void run(Command&& command) const noexcept {
        try {
            command();
        } catch (const std::exception& e) {
            reportSafely(e);
        } catch (...) {
            reportSafely(std::runtime_error("an unexpected failure"));
        }
    }

  private:
    void reportSafely(const std::exception& e) const noexcept {
        try {
            report_(e);
        } catch (...) {
            // Telling the user failed too (no memory left for the box): the program goes on.
        }
    }

    Report report_;
};

// connect, with the slot run through the guard. The slot may take the signal's arguments or
// none of them.
template <typename Sender, typename Signal, typename Slot>
QMetaObject::Connection connectGuarded(const Sender* sender, Signal signal, const QObject* context,
                                       const SlotGuard& guard, Slot slot) {
    return QObject::connect(
        sender, signal, context, [&guard, slot = std::move(slot)](auto&&... arguments) {
            guard.run([&] {
                if constexpr (std::is_invocable_v<const Slot&, decltype(arguments)...>) {
                    slot(arguments...);
                } else {
                    slot();
                }
            });
        });
}

}  // namespace kestrow
