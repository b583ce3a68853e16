# Tests of feed errors, channel addresses, signatures, channel index and trust.
