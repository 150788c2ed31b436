"""Imports the consumer module built by one consumer project and uses it."""
import sys

import consumer
import quorl_python

assert consumer.greet("consumer") == "hello, consumer", consumer.greet("consumer")
counter = consumer.Counter()
counter.bump()
assert counter.bump() == 2
assert consumer.header_version() == consumer.runtime_version() == quorl_python.__version__, (
    consumer.header_version(), consumer.runtime_version(), quorl_python.__version__)
assert quorl_python.runtime_version(consumer) == quorl_python.__version__
print(f"{sys.argv[1]}: imported {consumer.__file__} (runtime {quorl_python.runtime_version(consumer)})")
