package com.korvex.sensor;

/**
 * Sensor calibration of the test application. The methods are implemented
 * by libjcal, which registers them when it is loaded; each returns the
 * calibration library's own result unchanged.
 */
public final class Calibrate {
    static {
        System.loadLibrary("jcal");
    }

    private Calibrate() {}

    /** Proximity with the target at 3 cm: 0, or the sample run's failure code. */
    public static native int Prox3cmCalibrate();

    /** Proximity uncovered (needs the 3 cm step's file): 0, or the failing step's code. */
    public static native int ProxUncoverCalibrate();

    /** SAR crosstalk calibration; the sensor stays on. 0 or -1. */
    public static native int SarCali();

    /** Starts the accelerometer's static calibration. */
    public static native int AccCali();

    /** Starts the gyroscope's static calibration. */
    public static native int GYsorCali();

    /** Magnetometer calibration read: 0 or -1. */
    public static native int MsorCali();

    /** Light calibration: 0 also for a bad source or an average out of range. */
    public static native int LightCali();

    /** Light factor last sent to the driver, 0 to 65535. */
    public static native int GetLightConfig();

    /** Average of the last sample run, light or proximity, 0 to 65535. */
    public static native int GetCrosstalk();

    /** Accelerometer calibration x, y, z; zeros when the read fails. */
    public static native float[] GetACCCrosstalk();

    /** Gyroscope calibration x, y, z; zeros when the read fails. */
    public static native float[] GetGyroscopeConfig();
}
