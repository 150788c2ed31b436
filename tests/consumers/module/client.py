"""A typed client of the consumer module, checked by mypy through the module's generated stub."""
import consumer

counter: consumer.Counter = consumer.Counter()
count: int = counter.bump()
text: str = consumer.greet("stubs") + consumer.runtime_version()
