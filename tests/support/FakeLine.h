#pragma once
// A line for tests of the protocol and the operations: it keeps every call in order,
// hands each text sent to the test's `answer` (on the sender's thread), and delivers
// received texts to the receiver on the window's thread, as the serial link does.

#include "link/Port.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

class TFakeLine final : public ds_link::TPort {
public:
    // Called for every text sent, on the sending thread; may call Deliver().
    std::function<void(const QByteArray& text)> answer;

    // "open" is recorded when the line was closed: an open line stays as it is.
    bool Open() override
    {
        if (!open_.exchange(true))
            Record("open");
        return true;
    }
    void Close() override
    {
        open_ = false;
        Record("close");
    }
    void SetSpeed(std::int32_t baud) override
    {
        std::lock_guard lock(mutex_);
        calls_ << QStringLiteral("speed %1").arg(baud);
        speed_ = baud;
    }
    std::int32_t Speed() const override
    {
        std::lock_guard lock(mutex_);
        return speed_;
    }
    void ChoosePort(const QString& name) override { Record("port " + name); }
    bool Send(const QByteArray& text) override
    {
        {
            std::lock_guard lock(mutex_);
            sent_ << text;
        }
        if (answer)
            answer(text);
        return true;
    }
    void SetReceiver(TReceiver receiver) override { receiver_ = std::move(receiver); }
    void SetLineListener(TLineListener listener) override { listener_ = std::move(listener); }
    std::chrono::milliseconds ExtraLatency() const override { return extraLatency; }
    std::chrono::milliseconds extraLatency{};  // as of a network port
    bool CanChangeSpeed() const override { return canChangeSpeed; }
    bool canChangeSpeed = true;  // false: as a raw TCP port

    // A received text, handed to the receiver on the window's thread after what is queued.
    void Deliver(const QByteArray& text)
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, text] {
                if (receiver_)
                    receiver_(text);
            },
            Qt::QueuedConnection);
    }

    // A received text that the line holds unread, as the system does while a loaded machine
    // keeps the link's thread from reading it: delivered at the next TakeReceived only.
    void Hold(const QByteArray& text)
    {
        std::lock_guard lock(mutex_);
        held_ << text;
    }
    void TakeReceived() override
    {
        QList<QByteArray> held;
        {
            std::lock_guard lock(mutex_);
            held.swap(held_);
            ++takes_;
        }
        for (const QByteArray& text : held)
            Deliver(text);
    }
    int Takes() const
    {
        std::lock_guard lock(mutex_);
        return takes_;
    }

    // The device lost or back, told to the listener at once.
    void Event(TLineEvent event)
    {
        if (listener_)
            listener_(event, QStringLiteral("/dev/fake"));
    }

    QList<QByteArray> Sent() const
    {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    // Everything but sending: "open", "close", "speed 9600", "port COM1".
    QStringList Calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void Forget()
    {
        std::lock_guard lock(mutex_);
        sent_.clear();
        calls_.clear();
    }

private:
    void Record(const QString& call)
    {
        std::lock_guard lock(mutex_);
        calls_ << call;
    }

    mutable std::mutex mutex_;
    QList<QByteArray> sent_;
    QList<QByteArray> held_;
    int takes_ = 0;
    QStringList calls_;
    std::int32_t speed_ = 57600;
    std::atomic<bool> open_{false};
    TReceiver receiver_;  // window's thread
    TLineListener listener_;
};
