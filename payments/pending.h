#pragma once

// Placeholders for payment functions of a later version; each is replaced where it is built.
