// Byte-oriented XML: the stream, the pull reader with its typed element
// readers, the line helpers and escaping, each in a file of its own. There
// is no notion of encoding; bytes 0x80..0xFF pass through.
#pragma once

#include "common/text_stream.h"
#include "common/xml_escape.h"
#include "common/xml_lines.h"
#include "common/xml_reader.h"
