#include "platform/single_instance.h"

#include "app/edition.h"

// Placeholder until the POSIX single-instance layer lands: every start is the first instance.
SingleInstanceGuard::SingleInstanceGuard(const EditionNames &)
{
    m_isPrimary = true;
}

SingleInstanceGuard::~SingleInstanceGuard() = default;

void SingleInstanceGuard::publishWindow(QWidget *) {}
