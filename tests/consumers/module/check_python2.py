"""Imports the consumer module built for Python 2.7 by one consumer project and uses it."""
import sys

import consumer

label, version = sys.argv[1:]
assert sys.version_info[:2] == (2, 7), sys.version
assert consumer.greet("consumer") == "hello, consumer", consumer.greet("consumer")
assert type(consumer.greet("consumer")) is str  # text the library makes is a 2.7 str
counter = consumer.Counter()
counter.bump()
assert counter.bump() == 2
assert consumer.header_version() == consumer.runtime_version() == version, (
    consumer.header_version(), consumer.runtime_version(), version)
print("%s: imported %s (runtime %s)" % (label, consumer.__file__, consumer.runtime_version()))
