// SPDX-License-Identifier: GPL-3.0-or-later
// The asynchronous key state of the Shift key and the right mouse button, as
// the chart step of a selection asks for it: bit 0x8000 "down now", bit 0x0001
// "pressed since the last query of this key", cleared by the query.
#pragma once

#include <cstdint>

#include <QObject>

namespace orvex {

inline constexpr int kVirtualKeyRightButton = 2;
inline constexpr int kVirtualKeyShift = 16;
inline constexpr std::uint16_t kKeyDownNow = 0x8000;
inline constexpr std::uint16_t kKeyPressedSinceQuery = 0x0001;

class KeyStateSource {
public:
    virtual ~KeyStateSource() = default;
    // The 16-bit state of a virtual key; 0 for keys that are not tracked.
    virtual std::uint16_t GetAsyncKeyState(int virtualKey) = 0;
};

// Keeps both bits for Shift and the right mouse button from the
// application's own key and mouse events, through an application-wide event
// filter installed for the lifetime of the object.
class QtKeyState : public QObject, public KeyStateSource {
    Q_OBJECT
public:
    explicit QtKeyState(QObject* parent = nullptr);
    ~QtKeyState() override;

    std::uint16_t GetAsyncKeyState(int virtualKey) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Key {
        bool down = false;
        bool pressedSinceQuery = false;
        // A move from up to down counts as a press, whatever event showed it.
        void setDown(bool now)
        {
            if (now && !down)
                pressedSinceQuery = true;
            down = now;
        }
    };
    Key m_shift;
    Key m_rightButton;
};

} // namespace orvex
