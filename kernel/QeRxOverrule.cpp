/*
 * Defines the run-time class members of QeRxOverrule, without a creation function.
 */
#include "kernel/QeRxOverrule.h"

#include "kernel/QeRxClass.h"

QE_RX_DEFINE_MEMBERS(QeRxOverrule, QeRxObject, u"QeRxOverrule", QE_RX_NO_CONS)
