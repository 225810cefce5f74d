#pragma once

// Placeholders for document output functions of a later version; each is replaced where it is built.
