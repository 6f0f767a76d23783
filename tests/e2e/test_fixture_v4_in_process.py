"""The OESV4 fixture suite again, with the library loaded into the server
itself (Isolation=none) instead of a plug-in host."""

import test_fixture_v4


class FixtureV4InProcessTest(test_fixture_v4.FixtureV4Test):
    CONF = "Isolation=none\n"


if __name__ == "__main__":
    import unittest
    unittest.main()
