using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Threading;

public static class VakroElevation
{
    [StructLayout(LayoutKind.Sequential, CharSet = CharSet.Unicode)]
    public struct ShellExecuteInfo
    {
        public int cbSize;
        public uint fMask;
        public IntPtr hwnd;
        public string lpVerb;
        public string lpFile;
        public string lpParameters;
        public string lpDirectory;
        public int nShow;
        public IntPtr hInstApp;
        public IntPtr lpIDList;
        public string lpClass;
        public IntPtr hkeyClass;
        public uint dwHotKey;
        public IntPtr hIcon;
        public IntPtr hProcess;
    }

    public delegate bool EnumWindowsProc(IntPtr window, IntPtr parameter);

    [DllImport("shell32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
    static extern bool ShellExecuteExW(ref ShellExecuteInfo info);
    [DllImport("user32.dll")]
    static extern bool EnumWindows(EnumWindowsProc callback, IntPtr parameter);
    [DllImport("user32.dll")]
    static extern uint GetWindowThreadProcessId(IntPtr window, out uint processId);
    [DllImport("user32.dll")]
    static extern bool IsWindowVisible(IntPtr window);
    [DllImport("user32.dll")]
    static extern IntPtr GetWindow(IntPtr window, uint command);
    [DllImport("user32.dll")]
    static extern bool SetForegroundWindow(IntPtr window);
    [DllImport("kernel32.dll")]
    static extern uint WaitForSingleObject(IntPtr handle, uint milliseconds);
    [DllImport("kernel32.dll")]
    static extern bool GetExitCodeProcess(IntPtr process, out uint exitCode);
    [DllImport("kernel32.dll")]
    static extern bool TerminateProcess(IntPtr process, uint exitCode);
    [DllImport("kernel32.dll")]
    static extern bool CloseHandle(IntPtr handle);

    public static long Owner(int pid)
    {
        IntPtr found = IntPtr.Zero;
        EnumWindows(delegate (IntPtr window, IntPtr parameter)
        {
            uint owner;
            GetWindowThreadProcessId(window, out owner);
            if (owner == (uint)pid && IsWindowVisible(window) && GetWindow(window, 4) == IntPtr.Zero)
            {
                found = window;
                return false;
            }
            return true;
        }, IntPtr.Zero);
        return found.ToInt64();
    }

    public static int Run(int pid, string file, string arguments, string cancel)
    {
        long owner = Owner(pid);
        for (int tries = 0; owner == 0 && pid != 0 && tries < 15; tries++)
        {
            Thread.Sleep(200);
            owner = Owner(pid);
        }
        if (owner != 0)
        {
            SetForegroundWindow(new IntPtr(owner));
        }
        ShellExecuteInfo info = new ShellExecuteInfo();
        info.cbSize = Marshal.SizeOf(typeof(ShellExecuteInfo));
        info.fMask = 0x00000040 | 0x00000100;
        info.hwnd = new IntPtr(owner);
        info.lpVerb = "runas";
        info.lpFile = file;
        info.lpParameters = arguments;
        info.nShow = 1;
        if (!ShellExecuteExW(ref info))
        {
            int error = Marshal.GetLastWin32Error();
            Console.Out.WriteLine("not started " + error);
            Console.Out.Flush();
            return error == 1223 ? 1223 : 1;
        }
        if (File.Exists(cancel))
        {
            TerminateProcess(info.hProcess, 1602);
            CloseHandle(info.hProcess);
            File.Delete(cancel);
            Console.Out.WriteLine("approved after the job was cancelled; Windows Installer stopped");
            Console.Out.Flush();
            return 1602;
        }
        Console.Out.WriteLine("approved");
        Console.Out.Flush();
        WaitForSingleObject(info.hProcess, 0xFFFFFFFF);
        uint code;
        GetExitCodeProcess(info.hProcess, out code);
        CloseHandle(info.hProcess);
        return unchecked((int)code);
    }
}
