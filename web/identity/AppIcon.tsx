/** The application icon at a given size; decorative, the heading names the app. */
export function AppIcon({ size }: { size: number }) {
  return <img src="/icon.png" width={size} height={size} alt="" className="rounded-[22%]" />;
}
