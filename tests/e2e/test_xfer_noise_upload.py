"""Uploads from sx (1K blocks, CRC) through a relay that flips and drops bytes both ways: complete
and exact, or failed with the engine's message and "-- FAILED!! --"; never "Complete" with wrong
data."""

import harness
import xfer_noise


def test_noisy_uploads():
    xfer_noise.noisy_uploads(seeds=(4, 5), size=12000)


if __name__ == "__main__":
    harness.run([test_noisy_uploads])
