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

// A slot run through a guard. It takes as many of the signal's arguments as the slot does:
// Qt calls it with the longest leading part of them that it accepts.
template <typename Slot>
class GuardedSlot {
  public:
    GuardedSlot(const SlotGuard& guard, Slot slot) : guard_(&guard), slot_(std::move(slot)) {}

    template <typename... Arguments>
    requires std::is_invocable_v<const Slot&, Arguments...>
    void operator()(Arguments&&... arguments) const {
        guard_->run([&] { slot_(std::forward<Arguments>(arguments)...); });
    }

  private:
    const SlotGuard* guard_;
    Slot slot_;
};

// connect, with the slot run through the guard, which must outlive the connection.
template <typename Sender, typename Signal, typename Slot>
QMetaObject::Connection connectGuarded(const Sender* sender, Signal signal, const QObject* context,
                                       const SlotGuard& guard, Slot slot) {
    return QObject::connect(sender, signal, context, GuardedSlot<Slot>(guard, std::move(slot)));
}

}  // namespace kestrow
