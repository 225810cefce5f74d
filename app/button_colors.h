#pragma once

#include <QObject>

// Colours every push button of the application by its text (red, orange or light blue) at its
// first polish or show, and gives every tab bar one common tab style.
class TlButtonColorFilter : public QObject
{
public:
    explicit TlButtonColorFilter(QObject *parent = nullptr);
    ~TlButtonColorFilter() override;

    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Installs the one filter of the application; a second call does nothing.
void installButtonColorFilter();
