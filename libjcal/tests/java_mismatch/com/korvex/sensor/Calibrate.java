package com.korvex.sensor;

/** An older calibration class: GetCrosstalk has another return type. */
public final class Calibrate {
    static {
        System.loadLibrary("jcal");
    }

    private Calibrate() {}

    public static native int Prox3cmCalibrate();
    public static native int ProxUncoverCalibrate();
    public static native int SarCali();
    public static native int AccCali();
    public static native int GYsorCali();
    public static native int MsorCali();
    public static native int LightCali();
    public static native int GetLightConfig();
    public static native long GetCrosstalk();
    public static native float[] GetACCCrosstalk();
    public static native float[] GetGyroscopeConfig();
}
