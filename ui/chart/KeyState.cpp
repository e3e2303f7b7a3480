// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeyState.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace orvex {

QtKeyState::QtKeyState(QObject* parent) : QObject(parent)
{
    if (auto* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

QtKeyState::~QtKeyState()
{
    if (auto* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

std::uint16_t QtKeyState::GetAsyncKeyState(int virtualKey)
{
    Key* key = virtualKey == kVirtualKeyShift         ? &m_shift
               : virtualKey == kVirtualKeyRightButton ? &m_rightButton
                                                      : nullptr;
    if (!key)
        return 0;
    std::uint16_t state = 0;
    if (key->down)
        state |= kKeyDownNow;
    if (key->pressedSinceQuery)
        state |= kKeyPressedSinceQuery;
    key->pressedSinceQuery = false;
    return state;
}

bool QtKeyState::eventFilter(QObject* watched, QEvent* event)
{
    // A key or mouse event travels up the parent chain and may pass this
    // filter more than once; every update below gives the same result again.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Shift) {
            if (!key->isAutoRepeat())
                m_shift.setDown(event->type() == QEvent::KeyPress);
        } else {
            m_shift.setDown(key->modifiers().testFlag(Qt::ShiftModifier));
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A second press while the button is held cannot happen, but a press
        // whose release went elsewhere can: count every press.
        if (event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonRelease &&
            mouse->button() == Qt::RightButton)
            m_rightButton.pressedSinceQuery = true;
        m_rightButton.setDown(mouse->buttons().testFlag(Qt::RightButton));
        m_shift.setDown(mouse->modifiers().testFlag(Qt::ShiftModifier));
        break;
    }
    case QEvent::ApplicationDeactivate:
        // Releases made while another program has the input are never seen.
        m_shift.setDown(false);
        m_rightButton.setDown(false);
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orvex
