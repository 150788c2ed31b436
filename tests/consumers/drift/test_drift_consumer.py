import drift_consumer


def test_clean(no_drift):
    no_drift(lambda: drift_consumer.clean(1.5), drift_consumer)


def test_leaky(no_drift):
    no_drift(lambda: drift_consumer.leaky(1.5), drift_consumer)
